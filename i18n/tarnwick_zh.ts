<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="zh_CN">
<context>
    <name>CDialogTitle</name>
    <message>
        <source>Max</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>还原</translation>
    </message>
</context>
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CTarnwick</name>
    <message>
        <source>DVR/NVR Quillon</source>
        <translation>DVR/NVR Quillon 工具</translation>
    </message>
    <message>
        <source>UpgradeLogo</source>
        <translation>升级Logo</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>set oemid</source>
        <translation>设置OEMID</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>确定要退出吗？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
</context>
<context>
    <name>CTarnwickClass</name>
    <message>
        <source>CTarnwick</source>
        <translation>CTarnwick</translation>
    </message>
</context>
<context>
    <name>CTitleBar</name>
    <message>
        <source>Min</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>ConfigImport</name>
    <message>
        <source>ImportConfigFailed: file larger than 128 KiB</source>
        <translation>导入配置失败：文件大于 128 KiB</translation>
    </message>
    <message>
        <source>ImportConfigSuccess</source>
        <translation>导入配置成功</translation>
    </message>
    <message>
        <source>ImportConfigFailed</source>
        <translation>导入配置失败</translation>
    </message>
</context>
<context>
    <name>DeviceTable</name>
    <message>
        <source>SelectAll</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>UnSelectAll</source>
        <translation>取消全选</translation>
    </message>
    <message>
        <source>Login Success</source>
        <translation>登录成功</translation>
    </message>
    <message>
        <source>NO.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>DevType</source>
        <translation>设备类型</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>CloudID</source>
        <translation>云 ID</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>BuildDate</source>
        <translation>编译日期</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Destribe</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Mac Address</source>
        <translation>MAC 地址</translation>
    </message>
    <message>
        <source>IPC</source>
        <translation>IPC</translation>
    </message>
    <message>
        <source>DVR</source>
        <translation>DVR</translation>
    </message>
    <message>
        <source>NVR</source>
        <translation>NVR</translation>
    </message>
</context>
<context>
    <name>IpChange</name>
    <message>
        <source>Need Reboot</source>
        <translation>需要重启</translation>
    </message>
    <message>
        <source>Set Ip Fail</source>
        <translation>设置 IP 失败</translation>
    </message>
    <message>
        <source>change IP failed</source>
        <translation>修改 IP 失败</translation>
    </message>
</context>
<context>
    <name>LoginDlg</name>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>LoginErrors</name>
    <message>
        <source>Network is error</source>
        <translation>网络错误</translation>
    </message>
    <message>
        <source>System is busying</source>
        <translation>系统繁忙</translation>
    </message>
    <message>
        <source>Login timeout</source>
        <translation>登录超时</translation>
    </message>
    <message>
        <source>Password is error</source>
        <translation>密码错误</translation>
    </message>
    <message>
        <source>The user is not existed</source>
        <translation>用户不存在</translation>
    </message>
    <message>
        <source>The user is locked</source>
        <translation>用户已被锁定</translation>
    </message>
    <message>
        <source>The user is in blacklist</source>
        <translation>用户在黑名单中</translation>
    </message>
    <message>
        <source>The user has logined.</source>
        <translation>用户已登录。</translation>
    </message>
    <message>
        <source>The user has logined</source>
        <translation>用户已登录</translation>
    </message>
    <message>
        <source>Cann't find the device.</source>
        <translation>找不到设备。</translation>
    </message>
    <message>
        <source>Cann't find the device</source>
        <translation>找不到设备</translation>
    </message>
    <message>
        <source>Unknow Error</source>
        <translation>未知错误</translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>反选</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>SetOEMID</name>
    <message>
        <source>SearchAndSet</source>
        <translation>搜索并设置</translation>
    </message>
    <message>
        <source>Set OEMID Success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Reget DevOEMID Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Incorrect</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID ERROR</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID Repeat</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Creat logfile Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>set change H264 success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>set change H264 fail</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>set IP success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>dev login failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>No liscen file</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID no value</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>the dir is empty</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>uploadfile open failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>net is failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>upload error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>create upload successful file failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>create upload unsuccessful file failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>loaded</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>item</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>total</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>SetOEMID</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>allowrepeat</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>265X-&gt;264      </source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>uploadsetedlog</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Please be careful</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Please choose way</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Create uploaddir failed</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>UpgradeLogoWidget</name>
    <message>
        <source>Login Success</source>
        <translation type="unfinished">登录成功</translation>
    </message>
    <message>
        <source>Invalid hardware</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Start Upgrade</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Fail</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Progress:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Send Progress:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>No enough memory</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invaild upgrade packet</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Some part upgrade fail</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid vendor</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid compalible</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid version</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid wifi drive</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Unknow error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Reget DevOEMID Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Incorrect</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Get Dev OEMID Error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID Repeat</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Creat logfile Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>No liscen file</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID no value</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>the dir is empty</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>uploadfile open failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>net is failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>upload error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>create upload successful file failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>create upload unsuccessful file failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>loaded</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>item</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>total</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Tips</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>反选</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Please select logo first</source>
        <translation>请先选择Logo</translation>
    </message>
    <message>
        <source>Logo size cannot be greater than 120kb</source>
        <translation>Logo大小不能超过120kb</translation>
    </message>
    <message>
        <source>Boot logo is abnormal</source>
        <translation>开机Logo异常</translation>
    </message>
    <message>
        <source>Logo cannot be used,please check whether the picture meets the requirements </source>
        <translation>Logo无法使用，请检查图片是否符合要求 </translation>
    </message>
    <message>
        <source>Channel logo is abnormal</source>
        <translation>通道Logo异常</translation>
    </message>
    <message>
        <source>Shutdown logo is abnormal</source>
        <translation>关机Logo异常</translation>
    </message>
    <message>
        <source>Blind logo is abnormal</source>
        <translation>遮挡Logo异常</translation>
    </message>
    <message>
        <source>Logo meets requirements</source>
        <translation>Logo符合要求</translation>
    </message>
    <message>
        <source>Make Program Failed</source>
        <translation>制作升级程序失败</translation>
    </message>
</context>
<context>
    <name>UpgradeWidget</name>
    <message>
        <source>Login Success</source>
        <translation type="unfinished">登录成功</translation>
    </message>
    <message>
        <source>Invalid hardware</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Start Upgrade</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Fail</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade Progress:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Send Progress:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>No enough memory</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invaild upgrade packet</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Some part upgrade fail</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid vendor</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid compalible</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid version</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Invalid wifi drive</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Unknow error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Reget DevOEMID Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Incorrect</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set OEMID Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID ERROR</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID Repeat</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Creat logfile Failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>No liscen file</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OEMID no value</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>the dir is empty</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>uploadfile open failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>net is failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>upload error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>create upload successful file failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>create upload unsuccessful file failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>loaded</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>item</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>total</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Choose a file to open</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Upgrade File(*.bin);;Files(*.*)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Config File(*.cfg)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished">确定</translation>
    </message>
</context>
<context>
    <name>quillon::device</name>
    <message>
        <source>Login Success</source>
        <translation type="unfinished">登录成功</translation>
    </message>
</context>
</TS>