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
        <translation type="unfinished" />
    </message>
    <message>
        <source>ImportConfigSuccess</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ImportConfigFailed</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>DeviceTable</name>
    <message>
        <source>SelectAll</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>UnSelectAll</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Login Success</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>NO.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>DevType</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Gateway</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>CloudID</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>BuildDate</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Destribe</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Mac Address</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>IPC</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>DVR</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>NVR</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>IpChange</name>
    <message>
        <source>Need Reboot</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Set Ip Fail</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>change IP failed</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>LoginDlg</name>
    <message>
        <source>Login</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>User Name</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>LoginErrors</name>
    <message>
        <source>Network is error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>System is busying</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Login timeout</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Password is error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>The user is not existed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>The user is locked</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>The user is in blacklist</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>The user has logined.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>The user has logined</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Cann't find the device.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Cann't find the device</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Unknow Error</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>Search</name>
    <message>
        <source>Select</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Reverse</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>SetOEMID</name>
    <message>
        <source>SearchAndSet</source>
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
</context>
<context>
    <name>UpgradeLogoWidget</name>
    <message>
        <source>Login Success</source>
        <translation type="unfinished" />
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
        <translation type="unfinished" />
    </message>
    <message>
        <source>Reverse</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Please select logo first</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Logo size cannot be greater than 120kb</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Boot logo is abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Logo cannot be used,please check whether the picture meets the requirements </source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Channel logo is abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Shutdown logo is abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Blind logo is abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Logo meets requirements</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Make Program Failed</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>UpgradeWidget</name>
    <message>
        <source>Login Success</source>
        <translation type="unfinished" />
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
</context>
<context>
    <name>quillon::device</name>
    <message>
        <source>Login Success</source>
        <translation type="unfinished" />
    </message>
</context>
</TS>